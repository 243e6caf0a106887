#include "Audio/AudioSource.h"

#include <AL/al.h>

#include "Presentation/Sound.h"

AudioSource::AudioSource() : sound(&Sound::NONE) {
    ALuint name = 0;
    alGetError();
    alGenSources(1, &name);
    // Without a current context nothing is generated; the source then stays
    // 0 and every call below is skipped.
    if (alGetError() != AL_NO_ERROR || !alIsSource(name)) return;
    source = name;
    alSourcef(source, AL_PITCH, 1.0f);
    alSourcef(source, AL_GAIN, 1.0f);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
    alSourcei(source, AL_LOOPING, AL_TRUE);
}

AudioSource::~AudioSource() {
    if (source) alDeleteSources(1, &source);
}

void AudioSource::setSound(Sound& next) {
    if (&next == sound) return;  // a looping sound goes on without a restart
    sound = &next;
    if (!source) return;
    // A playing source refuses a new buffer, so it stops first in both cases.
    alSourceStop(source);
    if (next.buffer == 0) return;
    alSourcei(source, AL_BUFFER, ALint(next.buffer));
    alSourcePlay(source);
}

void AudioSource::setPosition(glm::vec3 p) {
    if (source) alSource3f(source, AL_POSITION, p.x, p.y, p.z);
}

void AudioSource::setVelocity(glm::vec3 v) {
    if (source) alSource3f(source, AL_VELOCITY, v.x, v.y, v.z);
}
