# Trees, editors, the drop target, the property sheet and the pop-up notice.
set(ZUQ_CONTROLS_TREE_SOURCES
  ClipboardFormats.h ClipboardFormats.cpp
  CDGTreeCtrl.h CDGTreeCtrl.cpp
  CDragListCtrl.h CDragListCtrl.cpp
  CMutiTreeCtrl.h CMutiTreeCtrl.cpp
  CEditList.h CEditList.cpp
  IEditItemHost.h CEditItem.h CEditItem.cpp
  COleDropTargetEx.h COleDropTargetEx.cpp
  CPPSheet.h CPPSheet.cpp
  CPopupToast.h CPopupToast.cpp
)
