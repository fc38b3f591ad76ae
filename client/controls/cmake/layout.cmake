# The report list, the splitter, the sliders, the text-button strip, the
# pane frame and the read-only look of a line edit.
set(ZUQ_CONTROLS_LAYOUT_SOURCES
  CXListCtrl.h CXListCtrl.cpp
  CAsciiCollation.h CAsciiCollation.cpp
  CCollatorKeys.h CCollatorKeys.cpp
  CTextFit.h CTextFit.cpp
  ReadOnlyLook.h ReadOnlyLook.cpp
  CSplitterControl.h CSplitterControl.cpp
  CSliderControls.h CSliderControls.cpp
  CCxToolbar.h CCxToolbar.cpp
)
# The HTML tooltip: draw manager, mark-up drawer and the tooltip windows.
list(APPEND ZUQ_CONTROLS_LAYOUT_SOURCES
  CPPDrawManager.h CPPDrawManager.cpp
  CPPHtmlDrawer.h CPPHtmlDrawer.cpp
  CPPHtmlStyleSheet.h CPPHtmlStyleSheet.cpp HtmlMarkup.h HtmlMarkup.cpp
  CPPToolTip.h CPPToolTip.cpp
)
