// Anchor of the GUI library; the window sources add themselves to it.
