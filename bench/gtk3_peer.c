/* A peer of start-up: the floor's window as a developer would write it in GTK 3, the photo in an
 * image and the button "-->>" placed where grayview has them, the photo decoded from the same
 * JPEG bytes built in (floor_photo.S) by GdkPixbuf. The benchmark runs it with GDK_BACKEND=x11
 * and ends it with a signal. */
#include <gtk/gtk.h>

extern const unsigned char gv_floor_photo[];
extern const unsigned char gv_floor_photo_end[];

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("jpeg", NULL);
  if (!loader || !gdk_pixbuf_loader_write(loader, gv_floor_photo, (gsize)(gv_floor_photo_end - gv_floor_photo), NULL) ||
      !gdk_pixbuf_loader_close(loader, NULL)) {
    g_printerr("gtk3 peer: cannot decode the photo\n");
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Form1");
  gtk_window_set_default_size(GTK_WINDOW(window), 618, 348);
  gtk_window_move(GTK_WINDOW(window), 301, 225);
  GtkWidget* fixed = gtk_fixed_new();
  gtk_fixed_put(GTK_FIXED(fixed), gtk_image_new_from_pixbuf(gdk_pixbuf_loader_get_pixbuf(loader)), 0, 0);
  GtkWidget* button = gtk_button_new_with_label("-->>");
  gtk_widget_set_size_request(button, 75, 25);
  gtk_fixed_put(GTK_FIXED(fixed), button, 248, 136);
  gtk_container_add(GTK_CONTAINER(window), fixed);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(loader);
  return 0;
}
