#pragma once
// The window half of the controllers: the widget tree of each inventory and
// machine window, built from the controller it shows. The widgets read the
// controller's slots and mirrored values by reference at every frame and
// send its commands, so the controller must outlive the tree (ControllerView
// sees to that).
//
// Every inventory window is the hotbar, the framed inventory and a right-hand
// panel: the recipe book for the player's inventory and the construction
// table, the machine's own panel otherwise. The pump's window stands alone.
class Controller;
class InventoryController;
class Widget;

// The window of the controller; null for a controller that has none.
Widget* makeControllerWindow(Controller& controller);
// The inventory part with a given right-hand panel (owned by the result).
Widget* makeInventoryWindow(InventoryController& controller, Widget* rightPanel);
