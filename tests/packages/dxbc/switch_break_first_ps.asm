# A break between a switch and its first case, where nothing may stand.
ps_4_0
osgn SV_Target 0 o0.xyzw
dcl_output o0.xyzw
dcl_temps 1
mov r0.x, l(0x1)
mov o0.xyzw, l(0, 0, 0, 1.0)
switch r0.x
break
case l(0x1)
mov o0.xyzw, l(0, 1.0, 0, 1.0)
break
endswitch
ret
