// Vibrator.vibrate(ms) on the activity's "vibrator" system service. A failing Java call is
// cleared and the pulse is skipped: a missing vibration never stops the game.
#ifdef __ANDROID__

#include "platform/haptics/android_haptics.h"

#include <SDL.h>
#include <SDL_system.h>
#include <jni.h>

namespace platform {

namespace {

constexpr long long kLightImpactMs = 20;
constexpr long long kVibrateMs = 400;

// Most JNI calls may not be made while an exception is pending, so this both tests and clears it.
// Calling it twice for one Java call would report false the second time.
bool failed(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

}  // namespace

void AndroidHaptics::light_impact() { pulse(kLightImpactMs); }
void AndroidHaptics::vibrate() { pulse(kVibrateMs); }

void AndroidHaptics::pulse(long long milliseconds) {
  auto* env = static_cast<JNIEnv*>(SDL_AndroidGetJNIEnv());
  if (env == nullptr) return;
  auto activity = static_cast<jobject>(SDL_AndroidGetActivity());
  if (activity == nullptr) return;

  jclass activity_class = env->GetObjectClass(activity);
  jmethodID get_service =
      env->GetMethodID(activity_class, "getSystemService", "(Ljava/lang/String;)Ljava/lang/Object;");
  jstring service_name = env->NewStringUTF("vibrator");
  jobject vibrator = nullptr;
  if (!failed(env) && get_service != nullptr && service_name != nullptr) {
    vibrator = env->CallObjectMethod(activity, get_service, service_name);
    // After an exception the returned reference means nothing, so it is dropped before the null
    // test below.
    if (failed(env)) vibrator = nullptr;
  }
  if (vibrator != nullptr) {
    jclass vibrator_class = env->GetObjectClass(vibrator);
    // "(J)V" takes a Java long and returns nothing. The variadic call converts no arguments, hence
    // the cast to jlong.
    jmethodID vibrate = env->GetMethodID(vibrator_class, "vibrate", "(J)V");
    if (!failed(env) && vibrate != nullptr) {
      env->CallVoidMethod(vibrator, vibrate, static_cast<jlong>(milliseconds));
      // The result is ignored on purpose: the call is here to clear an exception, such as the one
      // for a missing VIBRATE permission, before control goes back to the game.
      failed(env);
    }
    env->DeleteLocalRef(vibrator_class);
    env->DeleteLocalRef(vibrator);
  }
  if (service_name != nullptr) env->DeleteLocalRef(service_name);
  env->DeleteLocalRef(activity_class);
  // SDL hands out a new local reference on each call. A native thread that seldom returns to Java
  // would pile them up, so every pulse releases its own.
  env->DeleteLocalRef(activity);
}

}  // namespace platform

#endif  // __ANDROID__
