# Query sessions, data-server sessions (search, download, playback,
# uploads) and their exports, added to the targets of this folder.
target_sources(zuq_brevant_core PRIVATE
  src/CSessionSocket.h src/CSessionSocket.cpp
  src/CIDirRecv.h src/CIDirRecv.cpp
  src/CIDirQueries.h src/CIDirQueries.cpp
  src/CIDataRecv.h src/CIDataRecv.cpp
  src/CIDataSend.h src/CIDataSend.cpp
  src/CISearchFile.h src/CISearchFile.cpp
  src/CIDownFile.h src/CIDownFile.cpp
  src/CIGetDevCfg.h src/CIGetDevCfg.cpp
  src/CIPlaybackFile.h src/CIPlaybackFile.cpp
  src/CULFile.h src/CULFile.cpp
)
target_sources(zuq_brevant_exports PRIVATE
  lib/ExportsQueries.cpp
  lib/ExportsDataServer.cpp
)
