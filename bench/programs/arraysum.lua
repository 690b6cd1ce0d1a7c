-- Ten rounds of a new million-element array filled and summed, the same program as arraysum.kpk
-- and arraysum.js (Lua has no way to make a table at its size: its table grows as it is filled;
-- Lua's arrays count from 1).
local s = 0
for r = 0, 10 - 1 do
    local a = {}
    for i = 0, 1000000 - 1 do
        a[i + 1] = i
    end
    for i = 0, 1000000 - 1 do
        s = s + a[i + 1]
    end
end
print(s)
