#!/usr/bin/python3
# The tests' own GTK 3 program of grayview's layout, for what a screen reader says of each side
# by side: the photo (the file GV_PEER_PHOTO names) in a GtkImage at (0, 0), a GtkButton "-->>" at (248, 136), 75 x 25, and on
# each click a gray rendition in a second GtkImage at (340, 0); no accessibility properties of
# its own. After SIGUSR1 the next click opens an error dialog instead, as grayview's refused
# press does.
import os
import signal

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib, Gtk  # noqa: E402

NAME = "gtk_peer"
photo = GdkPixbuf.Pixbuf.new_from_file(os.environ["GV_PEER_PHOTO"])
fail_next = False


def arm():
    global fail_next
    fail_next = True
    print("refusal armed", flush=True)
    return GLib.SOURCE_CONTINUE


window = Gtk.Window(title="Form1")
window.set_default_size(610, 321)
window.move(301, 225)
window.connect("destroy", Gtk.main_quit)
fixed = Gtk.Fixed()
window.add(fixed)
fixed.put(Gtk.Image.new_from_pixbuf(photo), 0, 0)
button = Gtk.Button(label="-->>")
button.set_size_request(75, 25)
fixed.put(button, 248, 136)
rendition = None


def clicked(_):
    global fail_next, rendition
    if fail_next:
        fail_next = False
        box = Gtk.MessageDialog(transient_for=window, modal=True, message_type=Gtk.MessageType.ERROR,
                                buttons=Gtk.ButtonsType.OK, text="Out of memory.")
        box.set_title(NAME)
        box.run()
        box.destroy()
        return
    gray = photo.copy()
    photo.saturate_and_pixelate(gray, 0.0, False)
    if rendition is None:
        rendition = Gtk.Image.new_from_pixbuf(gray)
        fixed.put(rendition, 340, 0)
        rendition.show()
    else:
        rendition.set_from_pixbuf(gray)


button.connect("clicked", clicked)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, arm)
GLib.set_prgname(NAME)
window.show_all()
button.grab_focus()
Gtk.main()
