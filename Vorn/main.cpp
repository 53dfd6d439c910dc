#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vorn");
    QApplication::setOrganizationName("Vorn");

    // The one window of the application.
    QMainWindow window;
    window.setWindowTitle("Vorn");
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
