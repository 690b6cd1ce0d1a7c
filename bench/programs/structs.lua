-- Two million rounds of a struct's fields read and written, the same program as structs.kpk and
-- structs.js.
local p = { x = 0, y = 0 }
for i = 0, 2000000 - 1 do
    p.x = p.x + 1
    p.y = p.y + p.x
end
print(p.y)
