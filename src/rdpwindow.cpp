/*
 * Constructor and destructor only pass the parent on to QObject; nothing else is set up.
 */
#include "rdpwindow.h"

RdpWindow::RdpWindow(QObject *parent)
    : QObject(parent)
{
}

RdpWindow::~RdpWindow() = default;
