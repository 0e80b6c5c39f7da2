/*
 * Publishes the label's Qt buddy as the FocusControl property.
 */
#include "kvboundlabel.h"

TKVBoundLabel::TKVBoundLabel(QWidget *parent) : QLabel(parent) {}

QWidget *TKVBoundLabel::FocusControl() const
{
    return buddy();
}

void TKVBoundLabel::SetFocusControl(QWidget *controle)
{
    setBuddy(controle);
}
