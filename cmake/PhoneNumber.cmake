# libphonenumber with its geocoding tables, for the geocoder and its fuzz target.
# Debian's libphonenumber ships neither a CMake package nor a pkg-config file.
find_path(PHONENUMBER_INCLUDE_DIR phonenumbers/phonenumberutil.h REQUIRED)
find_library(PHONENUMBER_LIBRARY phonenumber REQUIRED)
find_library(PHONENUMBER_GEOCODING_LIBRARY geocoding REQUIRED)
# Its geocoder takes ICU's Locale.
find_package(ICU REQUIRED COMPONENTS uc)
