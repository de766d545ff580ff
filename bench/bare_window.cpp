// The lower bound for the stock window: a bare Qt Widgets program that shows
// an empty window of the same client size and title, and nothing else. With
// --label it shows one line of text in it too: the same lower bound plus what
// any window that draws text pays for loading fonts. With --f1 it closes on
// F1 and then ends as a plain Qt program does, the lower bound for closing
// the window.
//
// With --row it shows a grid of four columns and no rows instead, and once
// the window has first been painted waits 100 ms (the stock window's start
// timer) and appends one row: the lower bound for the first row. It prints the
// steady clock's time (nanoseconds) as main() begins and as the row is
// appended, one a line: "main <ns>", "row <ns>". bench/tenth_row times the
// row's paint from there, and the process's start to main().
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QWidget>

namespace {

class BareWindow : public QWidget {
  public:
    explicit BareWindow(bool closeOnF1) : closeOnF1_(closeOnF1) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (closeOnF1_ && event->key() == Qt::Key_F1)
            close();
        else
            QWidget::keyPressEvent(event);
    }

  private:
    bool closeOnF1_;
};

void PrintNow(const char* what) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf(
        "%s %lld\n", what,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    std::fflush(stdout);
}

// A grid whose one row is appended 100 ms after the window's first paint.
class RowAfterFirstPaint : public QObject {
  public:
    explicit RowAfterFirstPaint(QWidget& window) : model_(0, 4) {
        grid_ = new QTableView(&window);
        grid_->setModel(&model_);
        grid_->setFrameShape(QFrame::NoFrame);
        grid_->verticalHeader()->hide();
        grid_->verticalHeader()->setDefaultSectionSize(18);
        grid_->horizontalHeader()->setFixedHeight(20);
        grid_->setGeometry(0, 0, window.width(), window.height());
        grid_->viewport()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !started_) {
            started_ = true;
            QTimer::singleShot(100, this, [this] {
                PrintNow("row");
                model_.appendRow({new QStandardItem(QStringLiteral("Loja 10")),
                                  new QStandardItem(QStringLiteral("00123")),
                                  new QStandardItem(QStringLiteral("Ração para cães 15 kg")),
                                  new QStandardItem(QStringLiteral("10,000"))});
            });
        }
        return false;
    }

  private:
    QStandardItemModel model_;
    QTableView* grid_ = nullptr;
    bool started_ = false;
};

} // namespace

int main(int argc, char** argv) {
    bool label = false;
    bool closeOnF1 = false;
    bool row = false;
    for (int i = 1; i < argc; ++i) {
        label = label || std::strcmp(argv[i], "--label") == 0;
        closeOnF1 = closeOnF1 || std::strcmp(argv[i], "--f1") == 0;
        row = row || std::strcmp(argv[i], "--row") == 0;
    }
    if (row)
        PrintNow("main");
    QApplication app(argc, argv);
    BareWindow window(closeOnF1);
    window.setWindowTitle(QStringLiteral("Estoque nas Filiais"));
    window.setFixedSize(710, 281);
    if (label)
        new QLabel(QStringLiteral("Estoque nas filiais"), &window);
    std::unique_ptr<RowAfterFirstPaint> grid;
    if (row)
        grid = std::make_unique<RowAfterFirstPaint>(window);
    window.show();
    return app.exec();
}
