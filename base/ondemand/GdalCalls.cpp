/*
 * Forwards vector-reading calls to GDAL through pointers looked up in a single library object.
 * Control normally runs from registering the drivers to opening a dataset, then through its
 * layers, features and geometries, and each step takes a handle obtained from the one before. The
 * values returned without the library are chosen to end that walk early: null handles, zero counts
 * and empty strings.
 */
#include "base/ondemand/GdalCalls.h"

#include "base/ondemand/OnDemandLibrary.h"

namespace {

// The library the program was built with (its file name from the build).
COnDemandLibrary g_gdal(ZUQ_GDAL_SONAME, "map layers are not read");

} // namespace

// The function of GDAL of the same name, looked up once.
#define ZUQ_GDAL(name) static const auto fn = OnDemandSymbol<decltype(&::name)>(g_gdal, #name)

namespace gdalcall {

void GDALAllRegister()
{
    // GDAL finds formats only among registered drivers, so this has to run before GDALOpenEx.
    ZUQ_GDAL(GDALAllRegister);
    if (fn)
        fn();
}

GDALDatasetH GDALOpenEx(const char* path, unsigned int flags, const char* const* drivers, const char* const* options,
                        const char* const* siblings)
{
    ZUQ_GDAL(GDALOpenEx);
    return fn ? fn(path, flags, drivers, options, siblings) : nullptr;
}

void GDALClose(GDALDatasetH dataset)
{
    ZUQ_GDAL(GDALClose);
    // Layers belong to their dataset, so their handles must not be used after this call.
    if (fn)
        fn(dataset);
}

int GDALDatasetGetLayerCount(GDALDatasetH dataset)
{
    ZUQ_GDAL(GDALDatasetGetLayerCount);
    // Zero keeps a loop over the layers from running at all.
    return fn ? fn(dataset) : 0;
}

OGRLayerH GDALDatasetGetLayer(GDALDatasetH dataset, int index)
{
    ZUQ_GDAL(GDALDatasetGetLayer);
    return fn ? fn(dataset, index) : nullptr;
}

const char* OGR_L_GetName(OGRLayerH layer)
{
    ZUQ_GDAL(OGR_L_GetName);
    // An empty string rather than null, so the result can go straight into a std::string.
    return fn ? fn(layer) : "";
}

void OGR_L_ResetReading(OGRLayerH layer)
{
    ZUQ_GDAL(OGR_L_ResetReading);
    if (fn)
        fn(layer);
}

OGRFeatureH OGR_L_GetNextFeature(OGRLayerH layer)
{
    ZUQ_GDAL(OGR_L_GetNextFeature);
    // Null is also GDAL's end of the layer, so a reading loop simply stops. A feature that is
    // returned belongs to the caller, who must release it with OGR_F_Destroy.
    return fn ? fn(layer) : nullptr;
}

OGRFeatureDefnH OGR_F_GetDefnRef(OGRFeatureH feature)
{
    ZUQ_GDAL(OGR_F_GetDefnRef);
    return fn ? fn(feature) : nullptr;
}

OGRGeometryH OGR_F_GetGeometryRef(OGRFeatureH feature)
{
    ZUQ_GDAL(OGR_F_GetGeometryRef);
    // The geometry is still owned by the feature: it must not be freed, nor used after
    // OGR_F_Destroy.
    return fn ? fn(feature) : nullptr;
}

int OGR_F_IsFieldSetAndNotNull(OGRFeatureH feature, int field)
{
    ZUQ_GDAL(OGR_F_IsFieldSetAndNotNull);
    return fn ? fn(feature, field) : 0;
}

const char* OGR_F_GetFieldAsString(OGRFeatureH feature, int field)
{
    ZUQ_GDAL(OGR_F_GetFieldAsString);
    // GDAL owns this text and may reuse its storage, so copy it before reading another field or
    // destroying the feature.
    return fn ? fn(feature, field) : "";
}

void OGR_F_Destroy(OGRFeatureH feature)
{
    ZUQ_GDAL(OGR_F_Destroy);
    if (fn)
        fn(feature);
}

int OGR_FD_GetFieldCount(OGRFeatureDefnH definition)
{
    ZUQ_GDAL(OGR_FD_GetFieldCount);
    return fn ? fn(definition) : 0;
}

OGRFieldDefnH OGR_FD_GetFieldDefn(OGRFeatureDefnH definition, int field)
{
    ZUQ_GDAL(OGR_FD_GetFieldDefn);
    return fn ? fn(definition, field) : nullptr;
}

OGRFieldType OGR_Fld_GetType(OGRFieldDefnH field)
{
    ZUQ_GDAL(OGR_Fld_GetType);
    // OFTInteger is also a genuine answer, so this value alone does not reveal a missing library.
    return fn ? fn(field) : OFTInteger;
}

OGRwkbGeometryType OGR_G_GetGeometryType(OGRGeometryH geometry)
{
    ZUQ_GDAL(OGR_G_GetGeometryType);
    return fn ? fn(geometry) : wkbUnknown;
}

OGRwkbGeometryType OGR_GT_Flatten(OGRwkbGeometryType type)
{
    ZUQ_GDAL(OGR_GT_Flatten);
    // Takes no handle, so it can be called before any dataset is open and may itself be what loads
    // GDAL. Without the library even an already flat type such as wkbPoint becomes wkbUnknown.
    return fn ? fn(type) : wkbUnknown;
}

int OGR_G_GetGeometryCount(OGRGeometryH geometry)
{
    ZUQ_GDAL(OGR_G_GetGeometryCount);
    return fn ? fn(geometry) : 0;
}

OGRGeometryH OGR_G_GetGeometryRef(OGRGeometryH geometry, int index)
{
    ZUQ_GDAL(OGR_G_GetGeometryRef);
    return fn ? fn(geometry, index) : nullptr;
}

int OGR_G_GetPointCount(OGRGeometryH geometry)
{
    ZUQ_GDAL(OGR_G_GetPointCount);
    return fn ? fn(geometry) : 0;
}

double OGR_G_GetX(OGRGeometryH geometry, int point)
{
    ZUQ_GDAL(OGR_G_GetX);
    // 0.0 is a valid coordinate too; the zero from OGR_G_GetPointCount is what keeps callers from
    // reading points that are not there.
    return fn ? fn(geometry, point) : 0.0;
}

double OGR_G_GetY(OGRGeometryH geometry, int point)
{
    ZUQ_GDAL(OGR_G_GetY);
    return fn ? fn(geometry, point) : 0.0;
}

} // namespace gdalcall
