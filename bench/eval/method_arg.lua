local o = {n = 0}
function o:f(x) self.n = self.n + x end
local function run(p, units)
  for _ = 1, units do p:f(1) end
end
run(o, tonumber(arg[1]))
print(o.n)
