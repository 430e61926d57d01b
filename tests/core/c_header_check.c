/* Compiled as C99: the public header must be usable from C hosts. */
#include <stddef.h>
#include <stdio.h>

#include "velkar.h"

int main(void) {
    body b;
    cat_entry star;
    site_info site = {45.0, 0.0, 0.0, 10.0, 1010.0};
    if (set_body(0, 11, "moon", &b) != 0) return 1;
    make_cat_entry("FK5", "Polaris", 1, 2.5, 89.2, 0.0, 0.0, 0.0, 0.0, &star);
    if (offsetof(JPLEphemType, records) != 200) return 2;
    if (sizeof(JPLEphemType) != 200 + 6608 * 460) return 3;
    if (FN0 != 0 || FN1 != 1 || T0 != 2451545.0) return 4;
    (void)site;
    printf("C header check: %s %s\n", b.name, star.catalog_code);
    return 0;
}
