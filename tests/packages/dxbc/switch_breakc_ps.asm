# (0, 0.5, 0.5): a loop of two turns around a switch. The first turn's case leaves the switch by
# breakc, not the loop, skipping a whole red; the second turn's default adds half of blue and
# leaves by a break before another red. Each turn adds a quarter of green after the switch.
ps_4_0
osgn SV_Target 0 o0.xyzw
dcl_output o0.xyzw
dcl_temps 3
mov r0.xy, l(0x0, 0x1, 0x0, 0x0)
mov r2.xyzw, l(0, 0, 0, 1.0)
loop
iadd r0.x, r0.x, l(0x1)
ige r1.x, r0.x, l(0x3)
breakc_nz r1.x
switch r0.x
case l(0x1)
breakc_nz r0.y
add r2.xyzw, r2.xyzw, l(1.0, 0, 0, 0)
break
default
add r2.xyzw, r2.xyzw, l(0, 0, 0.5, 0)
break
add r2.xyzw, r2.xyzw, l(1.0, 0, 0, 0)
endswitch
add r2.xyzw, r2.xyzw, l(0, 0.25, 0, 0)
endloop
mov o0.xyzw, r2.xyzw
ret
