# The report list, the splitter, the sliders, the text-button strip and the
# pane frame.
set(ZUQ_CONTROLS_LAYOUT_SOURCES
  CXListCtrl.h CXListCtrl.cpp
  CSplitterControl.h CSplitterControl.cpp
  CSliderControls.h CSliderControls.cpp
  CCxToolbar.h CCxToolbar.cpp
)
