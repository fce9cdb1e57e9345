#pragma once

#include "station0183/commandset.h"

#include <string_view>

// Our own command set, spoken by the project's instrument emulator. Every sentence is
// "$PNMB,<word>[,<field>...]*hh" with the standard checksum and line end; numbers are decimal
// unless said, texts carry no ',', '*', '$', '!' or control characters.
//
// Computer to instrument:
//   QID                      identity: replies MDL, NUM, FWV (entries 1-4), VER, PST
//   QNUM / QVER / QPST       number texts (NUM) / versions (FWV..., VER) / self-test (PST)
//   QFMT                     format codes (FMT)
//   QENB                     the active enable set (ENB, then one SEN per record)
//   SEN,name,flags,iv,fine   one sentence's enable record (flags as EN_SENTENCE_T)
//   LENB,set                 make enable set 1 (factory) or 2 (user) the active one
//   SENB                     store the active set as the user set
//   DALL                     disable every data sentence
//   TX,0|1                   data transmission off / on
//   QOFS,kind,value          kind 0: attitude offsets (OFA)
//   SOFA,az,pitch,roll       attitude offsets, as given (tenths of a degree)
//   SOFD,mm                  transducer offset in millimetres (+ to the waterline)
//   SOFT,instance,offset     temperature offset, thousandths of a degree Celsius
//   QOPT,n / SOPT,n,value    option n (1-5): read (OPT, all five) / set
//   QALT / SALT,alt,2d,p     altitude settings (ALT): tenths of a metre, 2-D switch (0, 1),
//                            pressure option (1, 2)
//   QHTR,flag / AHTR,0|1     heater state (HTR) / automatic heater on or off (HTR)
//   CCAL,cmd                 compass calibration: -1 status, 0 cancel, 1 start, 2-4 passed
//                            on, 5 default damping; replies CCL
//   CCDP,v CCDG,v CCAN,v     pitch-roll damping, rate-gyro damping, angular
//   CCGN,g1,g2,g3 CCLN,l1,l2,l3 CCSA,g1,g2,g3,l1,l2,l3,a
//   RSTEE                    reset the stored settings to the factory's
//   RRAIN,which              reset rain values (text as given, e.g. ALL)
//   UEEF,format,known,conn   EEPROM format update job: BLP progress, BLD end
//   BLQ,mask                 boot-loader versions of the regions in the mask: BLI (3 parts)
//   BLS,size,crc32hex        start of a firmware image; BLW,offset,hexbytes data (at most 32
//                            bytes a line); BLE end: BLP progress, BLD result
//   BLV,size,crc32hex        verify the stored image: BLD 0 when it is the file's, -88 when it
//                            differs
//   BLX                      stop a running job: BLD -299
//
// Instrument to computer:
//   MDL,model  NUM,mask,part,serial,third  FWV,entry,flags,first,second  VER,valid,A,B,C,D
//   PST,<60 hex digits: 30 result bytes>   FMT,app,ee   ENB,set,count,flags
//   SEN,index,name,flags,iv,fine   OFA,mask,az,pitch,roll   OPT,valid,o1,o2,o3,o4,o5
//   ALT,alt,2d,p   HTR,automatic,power,on   CCL,part,v0..v5 (part 0: fields 0-5, part 1:
//   fields 6-11 of the calibration record; an empty field was not carried)
//   BLP,percent,result   BLD,result   BLI,result,part,w0,w1,w2,w3 (hex; part 0 first
//   versions, 1 second versions, 2 image ids)   ACK,word,status (0 done, else refused)
class CProprietaryCommandSet : public CCommandSet
{
public:
    static constexpr std::string_view Address = "PNMB";
    static constexpr int ImageChunk = 32;

    Kind kind() const override { return Kind::Proprietary; }
    Result command(const Command &command) override;
    bool controlsTransmission() const override { return true; }
    bool handleProprietary(const nmea0183::SentenceFields &fields, IWxNotifyCallback &callback,
        const ReaderClock &clock) override;

    static uint32_t crc32(std::string_view data);
    // Makes a text safe as one field: drops the characters that would break the sentence.
    static std::string fieldText(std::string_view text, size_t maxLength = 40);

private:
    T_WX0183_VERSIONINFO m_version;
    T_WX0183_ENABLES m_enables;
    int m_enablesExpected = -1;
    T_WX0183_COMPASSCAL m_compass;
    bool m_compassFirstHalf = false;
    T_WX0183_BOOTINFO m_bootInfo;
    unsigned m_bootParts = 0;
    T_WX0183_OFFSETS m_offsets;
    T_WX0183_OPTIONS m_options;
};
