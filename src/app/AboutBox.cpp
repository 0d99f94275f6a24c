#include "app/AboutBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/Artwork.h"

namespace marten {

TfrmAbout::TfrmAbout(const TGlobalObject& global, TDesktopService& desktop, QWidget* parent)
    : QDialog(parent), global_(global), desktop_(desktop) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("About"));
  setFixedSize(340, 187);

  auto* icon = new QLabel(this);
  icon->setPixmap(ApplicationIcon().pixmap(48, 48));
  icon->setAlignment(Qt::AlignTop);

  lblAppNameVer = new QLabel(this);
  lblAppNameVer->setObjectName(QStringLiteral("lblAppNameVer"));
  QFont bold = lblAppNameVer->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  lblAppNameVer->setFont(bold);
  lblAppNameVer->setWordWrap(true);

  auto* description = new QLabel(
      QStringLiteral("Converts video and audio files for phones, players, discs and the web."),
      this);
  description->setWordWrap(true);

  lblHome = new QLabel(this);
  lblHome->setObjectName(QStringLiteral("lblHome"));
  lblHome->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  lblHome->setAccessibleName(QStringLiteral("Product web page"));
  connect(lblHome, &QLabel::linkActivated, this,
          [this](const QString& link) { desktop_.OpenUrl(QUrl(link)); });

  btnOk = new QPushButton(QStringLiteral("&Ok"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

  auto* texts = new QVBoxLayout;
  texts->addWidget(lblAppNameVer);
  texts->addWidget(description);
  texts->addWidget(lblHome);
  texts->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addLayout(texts, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOk);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);
  Refresh();
}

void TfrmAbout::Refresh() {
  lblAppNameVer->setText(
      QString::fromStdString(global_.ProductTitle() + global_.VersionText()).trimmed());
  const QString home = QString::fromStdString(global_.HomeUrl());
  lblHome->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(home.toHtmlEscaped()));
}

void TfrmAbout::showEvent(QShowEvent* event) {
  Refresh();
  QDialog::showEvent(event);
}

}  // namespace marten
