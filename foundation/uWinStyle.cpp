#include "uWinStyle.h"

#include "uWinIcons.h"

#include <QProxyStyle>
#include <QStyleFactory>

namespace {

class TProgramStyle : public QProxyStyle {
public:
    TProgramStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override
    {
        // The arrows that show a tool bar's or menu bar's hidden entries, in the style of our icon
        // set. Fusion's own are bitmaps, and reading them makes Qt load every image-format plugin
        // while the main window is built.
        switch (which) {
        case SP_ToolBarHorizontalExtensionButton:
            return ProgramIcon(QStringLiteral("toolbar-more"));
        case SP_ToolBarVerticalExtensionButton:
            return ProgramIcon(QStringLiteral("toolbar-more-down"));
        default:
            return QProxyStyle::standardIcon(which, option, widget);
        }
    }
};

} // namespace

QStyle *CreateProgramStyle()
{
    return new TProgramStyle;
}
