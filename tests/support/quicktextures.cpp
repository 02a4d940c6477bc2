/*
 * Shows a temporary window, runs pending events once, and destroys the window on return.
 */
#include "quicktextures.h"

#include <QCoreApplication>
#include <QQuickWindow>

namespace QuickTextures {

void release()
{
    QQuickWindow window;
    window.show();
    QCoreApplication::processEvents();
}

} // namespace QuickTextures
