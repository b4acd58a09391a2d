/*
 * Builds the about window and the text it shows. AboutLines gathers translated lines for the
 * connection, the settings file, the three folders and the build number from the global object;
 * TFrmiabout shows them below the logged-in nickname and the organisation read from the settings.
 * The constructor builds the controls empty, and SetItem, which must be given the global object,
 * fills them.
 */
#include "shell/client/aboutwindow.h"

#include "global/clientglobal.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace beacon {

namespace {
// The maker's address shown in the button panel.
const QString kWebAddress = QStringLiteral("https://www.officebeacon.cz");
} // namespace

QStringList AboutLines(TLNVGlobal& global)
{
    // Each line is the translation for its key, passed the built-in Czech text, with every %s in
    // it replaced by the value.
    const auto line = [&](const char* key, const char* text, const QString& value) {
        return global.Translate(QString::fromLatin1(key), QString::fromUtf8(text)).replace(QStringLiteral("%s"), value);
    };
    QString version = global.Translate(QStringLiteral("about_version"), QStringLiteral("Verze programu: 1.%d"));
    // The %d takes the build number: build 57 reads as 1.57.
    version.replace(QStringLiteral("%d"), QString::number(global.ProgramBuild()));
    return {
        line("about_database", "Databáze: %s", global.GetSetting(QStringLiteral("connection-string"))),
        line("about_init_settings", "Iniciační nastavení: %s", global.GetIniFileName()),
        line("about_user_id", "Uživatelský adresář: %s", global.GetUsrDir()),
        line("about_data_directory", "Datový adresář: %s", global.GetAppDir()),
        line("about_app_directory", "Aplikační adresář: %s", global.ProgramDir()),
        version,
    };
}

TFrmiabout::TFrmiabout(QWidget* parent) : TFrmItem(QStringLiteral("Frmiabout"), QSize(640, 420), parent)
{
    SetFreesOnClose(true);
    SetStartsMaximized(true);
    setWindowTitle(QStringLiteral("O programu Office beacon"));
    auto* layout = new QVBoxLayout(pDesktop);
    lTitle = new QLabel(QStringLiteral("Office Beacon"), pDesktop);
    QFont titleFont = lTitle->font();
    titleFont.setPointSize(titleFont.pointSize() * 3);
    titleFont.setBold(true);
    lTitle->setFont(titleFont);
    layout->addWidget(lTitle);
    auto* form = new QFormLayout();
    euser = new QLineEdit(pDesktop);
    euser->setObjectName(QStringLiteral("euser"));
    euser->setReadOnly(true);
    ecompany = new QLineEdit(pDesktop);
    ecompany->setObjectName(QStringLiteral("ecompany"));
    ecompany->setReadOnly(true);
    form->addRow(QStringLiteral("Uživatel:"), euser);
    form->addRow(QStringLiteral("Organizace:"), ecompany);
    layout->addLayout(form);
    est = new QPlainTextEdit(pDesktop);
    est->setObjectName(QStringLiteral("est"));
    est->setReadOnly(true);
    layout->addWidget(est, 1);

    auto* buttons = new QHBoxLayout(pButtons);
    lWeb = new QLabel(kWebAddress, pButtons);
    QFont webFont = lWeb->font();
    webFont.setBold(true);
    lWeb->setFont(webFont);
    buttons->addWidget(lWeb);
    buttons->addStretch();
    Button1 = new QPushButton(QStringLiteral("Zavřít"), pButtons);
    Button1->setObjectName(QStringLiteral("Button1"));
    buttons->addWidget(Button1);
    connect(Button1, &QPushButton::clicked, this, &TFrmiabout::Button1Click);
}

void TFrmiabout::SetItem(TSQLItemObject* item)
{
    TFrmItem::SetItem(item);
    // Any item but the global object is a programmer's error, reported as std::logic_error rather
    // than as a message for the user.
    auto* global = dynamic_cast<TLNVGlobal*>(item);
    if (!global)
        throw std::logic_error("TFrmiabout: the window is given the global object");
    euser->setText(global->GetSetting(QStringLiteral("usr-ncknam")));
    ecompany->setText(global->GetSetting(QStringLiteral("company")));
    // One information line per row of the read-only text box, in the order AboutLines gives.
    est->setPlainText(AboutLines(*global).join(u'\n'));
    SetStartsMaximized(true);
}

void TFrmiabout::Button1Click()
{
    CloseWindow();
}

} // namespace beacon
