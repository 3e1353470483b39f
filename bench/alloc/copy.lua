local n, k = tonumber(arg[1]), tonumber(arg[2])
local b = {}
for i = 1, n do b[i] = i end
local c = {}
for _ = 1, k do c = table.move(b, 1, n, 1, {}) end
print(#c)
