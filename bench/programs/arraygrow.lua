-- Ten rounds of a new million-element array grown from empty by appending and summed, the same
-- program as arraygrow.kpk and arraygrow.js (Lua's arrays count from 1).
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
