// Shared main of the test executables: a GUI application on the offscreen platform, so that
// fonts, painting and images work without a display.
#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("MAROVIN_BUILD_DIR"))
        qputenv("MAROVIN_BUILD_DIR", MAROVIN_TEST_BUILD_DIR);
    testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
