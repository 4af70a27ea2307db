// Browsing's screens join here: selecting and finding, sorting, the item display.
