# callgrind format
version: 1
creator: callgrind-3.19.0
cmd: grayview
events: Ir
ob=(1) grayview
fn=(1) main
1 10
cfn=(2) _ZN2gv12TApplication3RunEv
calls=1 0
1 10
fn=(2)
1 10
