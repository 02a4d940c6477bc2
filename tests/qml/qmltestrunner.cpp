/*
 * Runs the QML scene tests, with SceneTestSupport preparing the application and the engine.
 */
#include "scenetestsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_scenes, SceneTestSupport)
