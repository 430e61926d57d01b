/* The library loaded with dlopen, as language bindings and plug-in hosts
 * load it: the first call of the process and the first call of a new thread
 * (each the first touch of that thread's caches, through the dynamic
 * linker's slow path) give the same bits as later calls at the same date. */
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

typedef void (*tilt_fn)(double, double *, double *, double *, double *, double *);
static tilt_fn tilt;

struct tilt_result {
    double jd;
    double v[5];
};

static void run(struct tilt_result *r) {
    tilt(r->jd, &r->v[0], &r->v[1], &r->v[2], &r->v[3], &r->v[4]);
}

static void *thread_main(void *arg) {
    run(arg);
    return NULL;
}

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    void *h = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 2;
    }
    tilt = (tilt_fn)dlsym(h, "earthtilt");
    if (!tilt) return 2;
    struct tilt_result first = {2433282.5, {0}}, in_thread = {2460000.5, {0}};
    run(&first);
    pthread_t t;
    if (pthread_create(&t, NULL, thread_main, &in_thread) != 0) return 2;
    pthread_join(t, NULL);
    /* Later calls from this thread, with its caches warm and moved. */
    struct tilt_result again[2] = {{2460000.5, {0}}, {2433282.5, {0}}};
    run(&again[0]);
    run(&again[1]);
    int bad = 0;
    for (int i = 0; i < 5; ++i) {
        if (memcmp(&first.v[i], &again[1].v[i], sizeof(double)) != 0) {
            fprintf(stderr, "first call of the process, output %d: %.17g, later %.17g\n", i,
                    first.v[i], again[1].v[i]);
            bad = 1;
        }
        if (memcmp(&in_thread.v[i], &again[0].v[i], sizeof(double)) != 0) {
            fprintf(stderr, "first call of a thread, output %d: %.17g, later %.17g\n", i,
                    in_thread.v[i], again[0].v[i]);
            bad = 1;
        }
    }
    return bad;
}
