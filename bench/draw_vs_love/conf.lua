-- An 800 x 600 window without vsync, so that frames follow one another at once.
function love.conf(t)
    t.window.width = 800
    t.window.height = 600
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
end
