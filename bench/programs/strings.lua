-- A million concatenations, the same program as strings.kpk and strings.js.
local s, total = "", 0
for i = 0, 1000000 - 1 do
    s = s .. "ab"
    if #s >= 64 then
        total = total + #s
        s = ""
    end
end
print(total + #s)
