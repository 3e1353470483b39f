local function f(k) if k == 0 then return 0 else return 1 + f(k - 1) end end
local n = tonumber(arg[1])
local t = os.clock(); local r = f(n); local first = os.clock() - t
t = os.clock(); r = f(n); local second = os.clock() - t
print(r, first, second)
