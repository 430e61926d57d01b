#include <stdio.h>
#include <velkar.h>

int main(void) {
    double pos[3], vel[3];
    /* Nothing registered yet: the ephemeris must answer with status 2. */
    short s = solarsystem(T0, 3, 0, pos, vel);
    printf("installed velkar answers status %d\n", s);
    return s == 2 ? 0 : 1;
}
