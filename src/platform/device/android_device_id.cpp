// Reads Settings.Secure.ANDROID_ID in four Java-bridge steps: the Settings$Secure class, its
// static ANDROID_ID field (the setting's name), the activity's content resolver, and the static
// Settings$Secure.getString(resolver, name). Every local reference is released; a pending Java
// exception is cleared and gives an empty identifier.
#ifdef __ANDROID__

#include "platform/device/android_device_id.h"

#include <SDL.h>
#include <SDL_system.h>
#include <jni.h>

namespace platform {

namespace {

// Clears a pending Java exception; true when there was one.
bool failed(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

}  // namespace

std::string AndroidDeviceId::device_id() {
  auto* env = static_cast<JNIEnv*>(SDL_AndroidGetJNIEnv());
  if (env == nullptr) return "";
  auto activity = static_cast<jobject>(SDL_AndroidGetActivity());  // a local reference
  if (activity == nullptr) return "";

  std::string id;
  jclass secure = env->FindClass("android/provider/Settings$Secure");
  if (!failed(env) && secure != nullptr) {
    jfieldID name_field = env->GetStaticFieldID(secure, "ANDROID_ID", "Ljava/lang/String;");
    jobject name =
        failed(env) || name_field == nullptr ? nullptr : env->GetStaticObjectField(secure, name_field);
    jclass activity_class = env->GetObjectClass(activity);
    jmethodID get_resolver =
        env->GetMethodID(activity_class, "getContentResolver", "()Landroid/content/ContentResolver;");
    jobject resolver =
        failed(env) || get_resolver == nullptr ? nullptr : env->CallObjectMethod(activity, get_resolver);
    if (failed(env)) resolver = nullptr;
    jmethodID get_string = env->GetStaticMethodID(
        secure, "getString", "(Landroid/content/ContentResolver;Ljava/lang/String;)Ljava/lang/String;");
    if (failed(env)) get_string = nullptr;
    if (name != nullptr && resolver != nullptr && get_string != nullptr) {
      auto value = static_cast<jstring>(env->CallStaticObjectMethod(secure, get_string, resolver, name));
      if (!failed(env) && value != nullptr) {
        const char* chars = env->GetStringUTFChars(value, nullptr);
        if (chars != nullptr) {
          id = chars;
          env->ReleaseStringUTFChars(value, chars);
        }
      }
      if (value != nullptr) env->DeleteLocalRef(value);
    }
    if (resolver != nullptr) env->DeleteLocalRef(resolver);
    env->DeleteLocalRef(activity_class);
    if (name != nullptr) env->DeleteLocalRef(name);
    env->DeleteLocalRef(secure);
  }
  env->DeleteLocalRef(activity);
  return id;
}

}  // namespace platform

#endif  // __ANDROID__
