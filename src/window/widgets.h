#pragma once
// The window's hand-made widgets and its drawing kit.
#include "window/canvas.h"
#include "window/image_button.h"
#include "window/menu_choice.h"
#include "window/news_panel.h"
#include "window/progress_bar.h"
