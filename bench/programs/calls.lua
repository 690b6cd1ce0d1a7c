-- Five million calls with three arguments, the same program as calls.kpk and calls.js.
local function f(a, b, c)
    return a + b - c
end
local s = 0
for i = 0, 5000000 - 1 do
    s = f(s, i, 2)
end
print(s)
