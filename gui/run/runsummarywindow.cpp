/*
 * Builds a window that shows the last run as a heading and a grid of charts, with buttons to copy
 * the figures as text and to save the picture. Data comes in through showTally, which stores the
 * tally and the source names, empties the grid and makes a new view for each chart it gets.
 * Copying reads the same stored pair through tablesText, so text and charts come from the same
 * run, while saving grabs the chart area as a picture. With no tally stored the grid is empty and
 * copying does nothing.
 */
#include "gui/run/runsummarywindow.h"

#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/run/runtally.h"
#include "gui/run/runsummarycharts.h"
#include "gui/run/runsummarytext.h"

namespace sievegate {

RunSummaryWindow::RunSummaryWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("runSummaryWindow"));
    setWindowTitle(QStringLiteral("Run Summary"));
    resize(980, 680);
    auto* layout = new QVBoxLayout(this);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("runSummaryHeading"));
    layout->addWidget(m_heading);
    m_chartArea = new QWidget(this);
    m_chartArea->setObjectName(QStringLiteral("runSummaryCharts"));
    m_charts = new QGridLayout(m_chartArea);
    m_charts->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chartArea, 1);

    auto* buttons = new QHBoxLayout;
    const auto addButton = [&](const char* name, const char* caption) {
        auto* button = new QPushButton(QLatin1String(caption), this);
        button->setObjectName(QLatin1String(name));
        button->setAutoDefault(false);
        buttons->addWidget(button);
        return button;
    };
    connect(addButton("copyButton", "&Copy"), &QPushButton::clicked, this,
            &RunSummaryWindow::copyTables);
    connect(addButton("saveImageButton", "Save &Image..."), &QPushButton::clicked, this,
            &RunSummaryWindow::saveImageFromDialog);
    buttons->addStretch(1);
    connect(addButton("closeButton", "Close"), &QPushButton::clicked, this, &QWidget::close);
    layout->addLayout(buttons);
    // Has to come last: it writes to the heading and empties the grid, so both must exist by now.
    showTally(nullptr, {});
}

void RunSummaryWindow::clearCharts() {
    // takeAt returns null once the grid is empty, which ends the loop. Deleting a layout item does
    // not delete the widget it holds, so the chart view is deleted by itself, and its chart goes
    // with it.
    while (QLayoutItem* item = m_charts->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void RunSummaryWindow::showTally(std::shared_ptr<const RunTally> tally,
                                 std::vector<std::string> sourceNames) {
    m_tally = std::move(tally);
    m_sourceNames = std::move(sourceNames);
    // Done before the null check, so a null tally leaves no charts of an earlier run under the
    // heading.
    clearCharts();
    if (!m_tally) {
        m_heading->setText(QStringLiteral("No run has ended yet."));
        return;
    }
    const QLocale locale;
    m_heading->setText(
        QStringLiteral("%1 rows checked, %2 working, %3 failed")
            .arg(locale.toString(static_cast<qulonglong>(m_tally->rows())),
                 countAndShare(m_tally->working(), m_tally->rows()),
                 locale.toString(static_cast<qulonglong>(m_tally->rows() - m_tally->working()))));
    QChart* charts[] = {
        runsummarycharts::outcomes(*m_tally),
        runsummarycharts::latency(*m_tally),
        runsummarycharts::countries(*m_tally),
        runsummarycharts::anonymity(*m_tally),
        sourcesWithRows(*m_tally) > 1 ? runsummarycharts::sources(*m_tally, m_sourceNames)
                                      : nullptr,
    };
    // Must stay in the order of the charts above, since both arrays are read with the same index.
    const char* const names[] = {"outcomeChart", "latencyChart", "countryChart", "anonymityChart",
                                 "sourceChart"};
    int place = 0;
    for (std::size_t i = 0; i < std::size(charts); ++i) {
        if (!charts[i])
            continue;
        auto* view = new QChartView(charts[i], m_chartArea);
        view->setObjectName(QLatin1String(names[i]));
        view->setRenderHint(QPainter::Antialiasing);
        // The outcome spans the top: its captions are the longest.
        if (i == 0) {
            m_charts->addWidget(view, 0, 0, 1, 2);
            place = 2;
        } else {
            // Cells are counted from left to right, two in a row: place 2 is row 1, column 0, and
            // place 3 is row 1, column 1. A null chart uses up no cell, so the later ones move up.
            m_charts->addWidget(view, place / 2, place % 2);
            ++place;
        }
    }
}

QString RunSummaryWindow::tablesText() const {
    return m_tally ? runSummaryTables(*m_tally, m_sourceNames) : QString();
}

void RunSummaryWindow::copyTables() const {
    if (m_tally)
        QGuiApplication::clipboard()->setText(tablesText());
}

bool RunSummaryWindow::saveImage(const QString& fileName) const {
    // The heading and the charts as the window shows them, at the screen's
    // pixel density.
    QPixmap image = m_chartArea->grab();
    return image.save(fileName, "PNG");
}

void RunSummaryWindow::saveImageFromDialog() {
    const QString name = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save Image"),
        m_lastImageName.isEmpty() ? QStringLiteral("run-summary.png") : m_lastImageName,
        QStringLiteral("PNG Image (*.png)"));
    if (name.isEmpty())
        return;
    // Kept even when the write fails, so the next dialog offers the same name. "chart" becomes
    // "chart.png", while "Chart.PNG" stays as it is.
    m_lastImageName = name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)
                          ? name
                          : name + QStringLiteral(".png");
    if (!saveImage(m_lastImageName))
        QMessageBox::critical(this, QStringLiteral("ERROR"),
                              QStringLiteral("Cannot write file \"%1\".").arg(m_lastImageName));
}

} // namespace sievegate
