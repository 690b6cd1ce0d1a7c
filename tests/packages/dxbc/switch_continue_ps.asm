# (0.25, 0.5, 0): a loop of two turns around a switch whose one case ends with a continue of the
# loop, so that the first turn adds a quarter of red and skips the half of green after the switch,
# which the second turn (no case) adds.
ps_4_0
osgn SV_Target 0 o0.xyzw
dcl_output o0.xyzw
dcl_temps 2
mov r0.x, l(0x0)
mov r1.xyzw, l(0, 0, 0, 1.0)
loop
iadd r0.x, r0.x, l(0x1)
ige r0.y, r0.x, l(0x3)
breakc_nz r0.y
switch r0.x
case l(0x1)
add r1.xyzw, r1.xyzw, l(0.25, 0, 0, 0)
continue
endswitch
add r1.xyzw, r1.xyzw, l(0, 0.5, 0, 0)
endloop
mov o0.xyzw, r1.xyzw
ret
