/*
 * Builds the "Защищенные карты" tab: a bold, word-wrapped heading and three stacked buttons with a
 * stretch below. Each click calls one ProtectedCardWorkflows operation. The page only forwards
 * clicks; the questions, the lock and the card dialogs are handled by the workflows.
 */
#include "cards/ui/protected_cards_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "cards/card_workflows.h"

namespace terva::cards {

namespace {
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QPushButton* makeButton(const char* name, std::string_view caption) {
  auto* b = new QPushButton(qs(caption));
  b->setObjectName(name);
  // The accessible name repeats the caption so screen readers announce the full text.
  b->setAccessibleName(b->text());
  b->setMinimumHeight(36);
  return b;
}
}  // namespace

ProtectedCardsPage::ProtectedCardsPage(ProtectedCardWorkflows& workflows, QWidget* parent) : QWidget(parent) {
  setObjectName("TabSheet3");
  setAccessibleName(qs(texts::kProtectedTitle));
  auto* v = new QVBoxLayout(this);
  Label17 = new QLabel(qs(texts::kProtectedHeading));
  Label17->setObjectName("Label17");
  Label17->setAccessibleName(Label17->text());
  Label17->setAlignment(Qt::AlignCenter);
  Label17->setWordWrap(true);
  QFont f = Label17->font();
  f.setBold(true);
  Label17->setFont(f);
  v->addWidget(Label17);
  Button13 = makeButton("Button13", texts::kButton13);
  Button14 = makeButton("Button14", texts::kButton14);
  Button16 = makeButton("Button16", texts::kButton16);
  for (QPushButton* b : {Button13, Button14, Button16}) v->addWidget(b);
  v->addStretch();
  // The lambdas hold workflows by reference, so it must outlive this page; with this as context,
  // the connections drop when the page is destroyed.
  connect(Button13, &QPushButton::clicked, this, [&workflows] { workflows.createProtectedCards(); });
  connect(Button14, &QPushButton::clicked, this, [&workflows] { workflows.clearProtectedCards(); });
  connect(Button16, &QPushButton::clicked, this, [&workflows] { workflows.clearAllProtectedCards(); });
}

}  // namespace terva::cards
