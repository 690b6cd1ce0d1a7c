# Blue: the switch's second case, chosen, runs into endswitch with no break.
ps_4_0
osgn SV_Target 0 o0.xyzw
dcl_output o0.xyzw
dcl_temps 1
mov r0.x, l(0x2)
mov o0.xyzw, l(0, 0, 0, 1.0)
switch r0.x
case l(0x1)
mov o0.xyzw, l(1.0, 0, 0, 1.0)
break
case l(0x2)
mov o0.xyzw, l(0, 0, 1.0, 1.0)
endswitch
ret
