SECTIONS
{
  .text.startup_first :
  {
    *Scrt1.o(.text)
    *(.text._ZN2gv12TApplication3RunEv)
    *(.text._ZN2gv2x114Link15HandleNextEventEv)
    *(.text._ZN2gv9RenamedAwayEv)
    *(.text.startup.main.cold)
  }
}
INSERT BEFORE .text;
