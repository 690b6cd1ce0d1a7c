-- A 1024 x 768 window without vsync, so that frames follow one another at once.
function love.conf(t)
    t.window.width = 1024
    t.window.height = 768
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
end
