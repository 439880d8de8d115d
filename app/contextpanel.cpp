/*
 * Holds only the panel's constructor, which passes host, query box and parent on to TFrmSearch
 * unchanged.
 */
#include "app/contextpanel.h"

namespace sorvane {

TFrmContext::TFrmContext(TSearchPanelHost& host, QComboBox* query, QWidget* parent)
    : TFrmSearch(host, query, parent) {}

}  // namespace sorvane
