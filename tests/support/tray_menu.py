"""Chooses an item of the first StatusNotifier item's menu as a bar does on a click: through the
item's dbusmenu (com.canonical.dbusmenu), on the session bus of the environment.

usage: tray_menu.py LABEL
Prints the labels the menu has; ends with 0 once the item LABEL was clicked, 1 where there is none.
"""
import sys

import dbus

PROPERTIES = "org.freedesktop.DBus.Properties"


def main(label):
    bus = dbus.SessionBus()
    watcher = bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
    items = watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems", dbus_interface=PROPERTIES)
    # "service/path", or a service alone whose item is at the usual path.
    service, _, path = str(items[0]).partition("/")
    item = bus.get_object(service, "/" + (path or "StatusNotifierItem"))
    menu = bus.get_object(service, item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface=PROPERTIES))
    _, (_, _, children) = menu.GetLayout(0, -1, ["label"], dbus_interface="com.canonical.dbusmenu")
    labels = {str(props.get("label", "")): int(number) for number, props, _ in children}
    print(sorted(labels), flush=True)
    if label not in labels:
        return 1
    menu.Event(labels[label], "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
               dbus_interface="com.canonical.dbusmenu")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
