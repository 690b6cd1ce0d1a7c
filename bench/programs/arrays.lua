-- An array of a million elements filled by appending and summed, the same program as arrays.kpk
-- and arrays.js (Lua's arrays count from 1).
local a = {}
for i = 0, 1000000 - 1 do
    a[i + 1] = i
end
local s = 0
for i = 0, 1000000 - 1 do
    s = s + a[i + 1]
end
print(s)
