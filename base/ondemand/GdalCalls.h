// GDAL's vector-reading calls, through libgdal opened on the first call
// (COnDemandLibrary): a program that reads no map layer never loads GDAL
// and the seventy libraries it needs. Each call is GDAL's own of the same
// name; when the library cannot be opened, opening a data source gives
// null (so nothing else is called), the counts give 0 and the rest
// nothing.
//
// Threads: as GDAL's calls.
#pragma once

#include <gdal.h>
#include <ogr_api.h>

namespace gdalcall {

void GDALAllRegister();
GDALDatasetH GDALOpenEx(const char* path, unsigned int flags, const char* const* drivers, const char* const* options,
                        const char* const* siblings);
void GDALClose(GDALDatasetH dataset);
int GDALDatasetGetLayerCount(GDALDatasetH dataset);
OGRLayerH GDALDatasetGetLayer(GDALDatasetH dataset, int index);

const char* OGR_L_GetName(OGRLayerH layer);
void OGR_L_ResetReading(OGRLayerH layer);
OGRFeatureH OGR_L_GetNextFeature(OGRLayerH layer);

OGRFeatureDefnH OGR_F_GetDefnRef(OGRFeatureH feature);
OGRGeometryH OGR_F_GetGeometryRef(OGRFeatureH feature);
int OGR_F_IsFieldSetAndNotNull(OGRFeatureH feature, int field);
const char* OGR_F_GetFieldAsString(OGRFeatureH feature, int field);
void OGR_F_Destroy(OGRFeatureH feature);
int OGR_FD_GetFieldCount(OGRFeatureDefnH definition);
OGRFieldDefnH OGR_FD_GetFieldDefn(OGRFeatureDefnH definition, int field);
OGRFieldType OGR_Fld_GetType(OGRFieldDefnH field);

OGRwkbGeometryType OGR_G_GetGeometryType(OGRGeometryH geometry);
// The 2D type of a geometry type (GDAL's wkbFlatten).
OGRwkbGeometryType OGR_GT_Flatten(OGRwkbGeometryType type);
int OGR_G_GetGeometryCount(OGRGeometryH geometry);
OGRGeometryH OGR_G_GetGeometryRef(OGRGeometryH geometry, int index);
int OGR_G_GetPointCount(OGRGeometryH geometry);
double OGR_G_GetX(OGRGeometryH geometry, int point);
double OGR_G_GetY(OGRGeometryH geometry, int point);

} // namespace gdalcall
