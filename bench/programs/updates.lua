-- A million rounds of an array's element and a struct's field updated in place, the same program
-- as updates.kpk and updates.js (Lua's arrays count from 1).
local a = {}
for i = 0, 1000 - 1 do
    a[i + 1] = 0
end
local p = { n = 0 }
for r = 0, 1000 - 1 do
    for i = 0, 1000 - 1 do
        a[i + 1] = a[i + 1] + i
        p.n = p.n + 1
    end
end
local s = p.n
for i = 0, 1000 - 1 do
    s = s + a[i + 1]
end
print(s)
