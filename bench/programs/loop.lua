-- Ten million rounds of arithmetic and a branch, the same program as loop.kpk and loop.js.
local s = 0
for i = 0, 10000000 - 1 do
    if i % 3 == 0 then
        s = s + i * 2
    else
        s = s - 1
    end
end
print(s)
